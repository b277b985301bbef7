#pragma once
// The transcript word under the playhead: the `id` of the word whose time
// range holds it, published on an object of its own.

#include <QObject>

#include <cstdint>
#include <optional>

namespace quorbel {

class WordTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<std::int64_t> currentWord READ currentWord WRITE setCurrentWord NOTIFY currentWordChanged)
public:
    using QObject::QObject;
    std::optional<std::int64_t> currentWord() const { return currentWord_; }
    // Notifies on every assignment.
    void setCurrentWord(std::optional<std::int64_t> word);

signals:
    void currentWordChanged();

private:
    std::optional<std::int64_t> currentWord_;
};

} // namespace quorbel
