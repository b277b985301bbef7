#pragma once
// Operations that run on the GUI thread and wait without blocking it: C++
// coroutines whose every wait hands the thread back to the event loop and
// resumes on it. A GuiTask starts at once, runs until its first wait and can
// be awaited by another task or dropped (it then runs to its end alone).
//
// Every wait names a context object: when that object is destroyed before the
// wait is over, the task is never resumed (its frame is left behind rather
// than resumed into freed memory). Operations of a controller pass the
// controller itself.
//
// An exception escaping a task ends it and is rethrown to the task awaiting
// it; one that reaches no awaiter goes to `unawaitedFailureHandler()`.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quorbel {

namespace gui_task_detail {

// Where the failure of a task nobody awaits goes: set once by the program
// (the recorder shows it in its status line); without one, nothing.
inline std::function<void(const std::string& message)>& unawaitedFailureHandler()
{
    static std::function<void(const std::string&)> handler;
    return handler;
}

// How a task ended, shared by its frame and its awaiters. An exception that
// escaped the task goes to the task awaiting it; when no task ever takes it,
// the handler above gets its message as the last holder lets go.
struct Outcome {
    bool done = false;
    std::coroutine_handle<> waiter;
    std::exception_ptr error;
    bool errorTaken = false;

    Outcome() = default;
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    ~Outcome()
    {
        if (!error || errorTaken || !unawaitedFailureHandler())
            return;
        std::string message = "an unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        try {
            unawaitedFailureHandler()(message);
        } catch (...) {
        }
    }
    void rethrowError()
    {
        if (error) {
            errorTaken = true;
            std::rethrow_exception(error);
        }
    }
};

template <class T>
struct State : Outcome {
    std::optional<T> value;
};
template <>
struct State<void> : Outcome {};

// Ends a finished task's frame and hands the thread to the task waiting for
// it, without growing the stack.
template <class Promise>
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept
    {
        auto state = h.promise().state;
        h.destroy();
        state->done = true;
        if (auto waiter = std::exchange(state->waiter, {}))
            return waiter;
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T, class Task>
struct PromiseBase {
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
    Task get_return_object() { return Task(state); }
    std::suspend_never initial_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

// Resumes `h` on the GUI thread, unless `context` has gone by then. Callable
// from any thread.
inline void resumeOnGuiThread(QPointer<QObject> context, std::coroutine_handle<> h)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, h] {
            if (context)
                h.resume();
        },
        Qt::QueuedConnection);
}

// Blocking work runs here, never on the GUI thread.
inline QThreadPool& workers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

} // namespace gui_task_detail

template <class T = void>
class [[nodiscard]] GuiTask {
public:
    struct promise_type : gui_task_detail::PromiseBase<T, GuiTask> {
        template <class U>
        void return_value(U&& v)
        {
            this->state->value.emplace(std::forward<U>(v));
        }
        gui_task_detail::FinalAwaiter<promise_type> final_suspend() const noexcept { return {}; }
    };

    explicit GuiTask(std::shared_ptr<gui_task_detail::State<T>> state) : state_(std::move(state)) {}
    bool isDone() const { return state_->done; }
    // The result of a finished task that did not fail.
    const T& result() const { return *state_->value; }

    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> h) { state_->waiter = h; }
    T await_resume()
    {
        state_->rethrowError();
        return std::move(*state_->value);
    }

private:
    std::shared_ptr<gui_task_detail::State<T>> state_;
};

template <>
class [[nodiscard]] GuiTask<void> {
public:
    struct promise_type : gui_task_detail::PromiseBase<void, GuiTask> {
        void return_void() const noexcept {}
        gui_task_detail::FinalAwaiter<promise_type> final_suspend() const noexcept { return {}; }
    };

    explicit GuiTask(std::shared_ptr<gui_task_detail::State<void>> state) : state_(std::move(state)) {}
    bool isDone() const { return state_->done; }

    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> h) { state_->waiter = h; }
    void await_resume() { state_->rethrowError(); }

private:
    std::shared_ptr<gui_task_detail::State<void>> state_;
};

// Where the failures of tasks nobody awaits go from now on; an empty function
// lets them pass unreported.
inline void setUnawaitedTaskFailureHandler(std::function<void(const std::string& message)> handler)
{
    gui_task_detail::unawaitedFailureHandler() = std::move(handler);
}

// Lets the task run on alone; it ends by itself.
template <class T>
void detach(GuiTask<T>&&)
{
}

// `co_await sleepFor(context, seconds)`: resumes after that many seconds.
inline auto sleepFor(QObject* context, double seconds)
{
    struct Awaiter {
        QPointer<QObject> context;
        int ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            QTimer::singleShot(ms, Qt::PreciseTimer, context.data(), [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    return Awaiter {context, static_cast<int>(std::max(0.0, seconds) * 1000 + 0.5)};
}

// `co_await offThread(context, work)`: runs `work` on a worker thread and
// resumes with its result on the GUI thread. An exception thrown by `work` is
// rethrown to the awaiting task.
template <class Work>
auto offThread(QObject* context, Work work)
{
    using R = std::invoke_result_t<Work&>;
    struct Shared {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value {};
        std::exception_ptr error;
    };
    struct Awaiter {
        QPointer<QObject> context;
        Work work;
        std::shared_ptr<Shared> shared = std::make_shared<Shared>();
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            gui_task_detail::workers().start([shared = shared, work = std::move(work), context = context, h]() mutable {
                try {
                    if constexpr (std::is_void_v<R>)
                        work();
                    else
                        shared->value.emplace(work());
                } catch (...) {
                    shared->error = std::current_exception();
                }
                gui_task_detail::resumeOnGuiThread(context, h);
            });
        }
        R await_resume()
        {
            if (shared->error)
                std::rethrow_exception(shared->error);
            if constexpr (!std::is_void_v<R>)
                return std::move(*shared->value);
        }
    };
    return Awaiter {context, std::move(work)};
}

// `co_await whenCalled(context, start)`: calls `start` with a completion
// that may be called once, from any thread; resumes on the GUI thread after
// it was called.
inline auto whenCalled(QObject* context, std::function<void(std::function<void()> completion)> start)
{
    struct Awaiter {
        QPointer<QObject> context;
        std::function<void(std::function<void()>)> start;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            start([context = context, h] { gui_task_detail::resumeOnGuiThread(context, h); });
        }
        void await_resume() const noexcept {}
    };
    return Awaiter {context, std::move(start)};
}

// Waits until `done()` holds or `limit` seconds have passed, looking every
// `step` seconds; true when it held.
inline GuiTask<bool> waitUntil(QObject* context, std::function<bool()> done, double limit, double step = 0.05)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        if (clock::now() >= deadline)
            co_return false;
        co_await sleepFor(context, step);
    }
    co_return true;
}

} // namespace quorbel
