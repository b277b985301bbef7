#include "model/recording_meta.h"

#include "model/quorbel_error.h"

#include <QString>
#include <cmath>

namespace quorbel {

namespace {

template <typename Point>
Json encodePoint(const Point& p)
{
    Json j = Json::object();
    j["t"] = p.t;
    j["x"] = p.x;
    j["y"] = p.y;
    return j;
}

template <typename Point>
std::optional<Point> decodePoint(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto t = json::readDouble(j, "t");
    const auto x = json::readDouble(j, "x");
    const auto y = json::readDouble(j, "y");
    if (!t || !x || !y)
        return std::nullopt;
    return Point{*t, *x, *y};
}

// A label holding bytes that are not UTF-8 cannot be stored as JSON text; its
// broken sequences become U+FFFD so the badge still shows and the record saves.
std::string wellFormed(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

template <typename Point>
bool finitePoint(const Point& p)
{
    return std::isfinite(p.t) && std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

Json encodeJson(const CursorSample& s) { return encodePoint(s); }
Json encodeJson(const ClickEvent& c) { return encodePoint(c); }

Json encodeJson(const KeyPress& k)
{
    Json j = Json::object();
    j["t"] = k.t;
    j["label"] = wellFormed(k.label);
    return j;
}

std::optional<CursorSample> decodeCursorSample(const Json& j) { return decodePoint<CursorSample>(j); }
std::optional<ClickEvent> decodeClickEvent(const Json& j) { return decodePoint<ClickEvent>(j); }

std::optional<KeyPress> decodeKeyPress(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto t = json::readDouble(j, "t");
    auto label = json::readString(j, "label");
    if (!t || !label)
        return std::nullopt;
    return KeyPress{*t, std::move(*label)};
}

Json encodeJson(const RecordingMeta& m)
{
    // A date or offset that is not a number has no stored form, and guessing one
    // would misdate the take or misalign the camera; the caller writes nothing.
    if (!std::isfinite(m.created) || !std::isfinite(m.captureOffset))
        throw QuorbelError("Couldn't save the take record: its date or camera offset is not a number.");

    // A single bad sample (a glitch of the pointer log) should not cost the whole
    // take its record, so such samples are left out instead.
    Json clicks = Json::array();
    for (const ClickEvent& c : m.clicks)
        if (finitePoint(c))
            clicks.push_back(encodeJson(c));
    Json cursor = Json::array();
    for (const CursorSample& s : m.cursor)
        if (finitePoint(s))
            cursor.push_back(encodeJson(s));
    Json keys = Json::array();
    for (const KeyPress& k : m.keys)
        if (std::isfinite(k.t))
            keys.push_back(encodeJson(k));
    Json typing = Json::array();
    for (double t : m.typing)
        if (std::isfinite(t))
            typing.push_back(t);

    Json j = Json::object();
    j["created"] = m.created;
    j["captureOffset"] = m.captureOffset;
    j["clicks"] = std::move(clicks);
    j["cursor"] = std::move(cursor);
    j["cursorHidden"] = m.cursorHidden;
    j["keys"] = std::move(keys);
    j["typing"] = std::move(typing);
    return j;
}

namespace {

// The text of a one-hour take runs to millions of numbers, so the record is
// written straight into its text rather than through a document. Numbers go
// through the same formatter the document writer uses, so the bytes are those
// of json::dump(encodeJson(m)).
class MetaWriter {
public:
    explicit MetaWriter(std::size_t reserve) { out_.reserve(reserve); }

    void raw(std::string_view s) { out_.append(s); }
    void number(double d)
    {
        char buf[64];
        char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, end);
    }
    void string(const std::string& s) { out_.append(json::dump(Json(wellFormed(s)))); }
    template <typename Point>
    void points(const std::vector<Point>& list)
    {
        raw("[");
        bool first = true;
        for (const Point& p : list) {
            if (!finitePoint(p))
                continue;
            raw(first ? "{\"t\":" : ",{\"t\":");
            first = false;
            number(p.t);
            raw(",\"x\":");
            number(p.x);
            raw(",\"y\":");
            number(p.y);
            raw("}");
        }
        raw("]");
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

} // namespace

std::string encode(const RecordingMeta& m)
{
    if (!std::isfinite(m.created) || !std::isfinite(m.captureOffset))
        throw QuorbelError("Couldn't save the take record: its date or camera offset is not a number.");
    MetaWriter w(128 + 70 * (m.cursor.size() + m.clicks.size()) + 40 * m.keys.size() + 24 * m.typing.size());
    w.raw("{\"created\":");
    w.number(m.created);
    w.raw(",\"captureOffset\":");
    w.number(m.captureOffset);
    w.raw(",\"clicks\":");
    w.points(m.clicks);
    w.raw(",\"cursor\":");
    w.points(m.cursor);
    w.raw(m.cursorHidden ? ",\"cursorHidden\":true,\"keys\":[" : ",\"cursorHidden\":false,\"keys\":[");
    bool first = true;
    for (const KeyPress& k : m.keys) {
        if (!std::isfinite(k.t))
            continue;
        w.raw(first ? "{\"t\":" : ",{\"t\":");
        first = false;
        w.number(k.t);
        w.raw(",\"label\":");
        w.string(k.label);
        w.raw("}");
    }
    w.raw("],\"typing\":[");
    first = true;
    for (double t : m.typing) {
        if (!std::isfinite(t))
            continue;
        if (!first)
            w.raw(",");
        first = false;
        w.number(t);
    }
    w.raw("]}");
    return w.take();
}

std::optional<RecordingMeta> decodeRecordingMetaJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    RecordingMeta m;
    m.created = json::readDouble(j, "created").value_or(dateNow());
    m.captureOffset = json::readDouble(j, "captureOffset").value_or(0.0);
    if (auto v = json::readArray<ClickEvent>(j, "clicks", decodeClickEvent))
        m.clicks = std::move(*v);
    if (auto v = json::readArray<CursorSample>(j, "cursor", decodeCursorSample))
        m.cursor = std::move(*v);
    m.cursorHidden = json::readBool(j, "cursorHidden").value_or(false);
    if (auto v = json::readArray<KeyPress>(j, "keys", decodeKeyPress))
        m.keys = std::move(*v);
    if (auto v = json::readArray<double>(j, "typing", json::asDouble))
        m.typing = std::move(*v);
    return m;
}

namespace {

// Reads the record from the parser's events without building a document: the
// same lenient rules as decodeRecordingMetaJson (per key, last duplicate wins,
// null counts as missing, every list all or nothing), at a fraction of the cost
// for the hundreds of thousands of pointer samples of a long take.
class MetaReader final : public nlohmann::json_sax<Json> {
public:
    RecordingMeta result() &&
    {
        RecordingMeta m;
        m.created = created_ ? *created_ : dateNow();
        m.captureOffset = captureOffset_.value_or(0.0);
        m.clicks = std::move(clicks_).value_or(std::vector<ClickEvent>{});
        m.cursor = std::move(cursor_).value_or(std::vector<CursorSample>{});
        m.cursorHidden = cursorHidden_.value_or(false);
        m.keys = std::move(keys_).value_or(std::vector<KeyPress>{});
        m.typing = std::move(typing_).value_or(std::vector<double>{});
        return m;
    }

    bool null() override { return scalar(Scalar::other, 0, nullptr, false); }
    bool boolean(bool b) override { return scalar(Scalar::boolean, 0, nullptr, b); }
    bool number_integer(number_integer_t v) override { return scalar(Scalar::number, double(v), nullptr, false); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Scalar::number, double(v), nullptr, false); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Scalar::number, v, nullptr, false); }
    bool string(string_t& s) override { return scalar(Scalar::string, 0, &s, false); }
    bool binary(binary_t&) override { return scalar(Scalar::other, 0, nullptr, false); }

    bool start_object(std::size_t) override
    {
        if (depth_ == 0)
            isObject_ = true;
        else if (depth_ == 2 && inList_) {
            if (top_ == Top::typing)
                listOk_ = false;
            else
                startElement();
        } else
            structuredValue();
        ++depth_;
        return depth_ != 1 || isObject_;
    }
    bool end_object() override
    {
        --depth_;
        if (depth_ == 2 && inList_ && top_ != Top::typing)
            endElement();
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (depth_ == 0)
            return false; // the top level must be an object
        if (depth_ == 1 && isList(top_)) {
            inList_ = true;
            listOk_ = true;
            clicksTmp_.clear();
            cursorTmp_.clear();
            keysTmp_.clear();
            typingTmp_.clear();
        } else
            structuredValue();
        ++depth_;
        return true;
    }
    bool end_array() override
    {
        --depth_;
        if (depth_ == 1 && inList_) {
            inList_ = false;
            if (listOk_)
                storeList();
        }
        return true;
    }
    bool key(string_t& k) override
    {
        if (depth_ == 1) {
            top_ = topKey(k);
            clearTop(top_);
        } else if (depth_ == 3 && inList_) {
            field_ = fieldKey(k);
            clearField(field_);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Top { other, created, captureOffset, clicks, cursor, cursorHidden, keys, typing };
    enum class Field { other, t, x, y, label };
    enum class Scalar { other, boolean, number, string };

    static Top topKey(std::string_view k)
    {
        if (k == "created") return Top::created;
        if (k == "captureOffset") return Top::captureOffset;
        if (k == "clicks") return Top::clicks;
        if (k == "cursor") return Top::cursor;
        if (k == "cursorHidden") return Top::cursorHidden;
        if (k == "keys") return Top::keys;
        if (k == "typing") return Top::typing;
        return Top::other;
    }
    static Field fieldKey(std::string_view k)
    {
        if (k == "t") return Field::t;
        if (k == "x") return Field::x;
        if (k == "y") return Field::y;
        if (k == "label") return Field::label;
        return Field::other;
    }
    static bool isList(Top t) { return t == Top::clicks || t == Top::cursor || t == Top::keys || t == Top::typing; }

    // A later duplicate of a key replaces the earlier one, even when it fails.
    void clearTop(Top t)
    {
        switch (t) {
        case Top::created: created_.reset(); break;
        case Top::captureOffset: captureOffset_.reset(); break;
        case Top::clicks: clicks_.reset(); break;
        case Top::cursor: cursor_.reset(); break;
        case Top::cursorHidden: cursorHidden_.reset(); break;
        case Top::keys: keys_.reset(); break;
        case Top::typing: typing_.reset(); break;
        case Top::other: break;
        }
    }
    void clearField(Field f)
    {
        switch (f) {
        case Field::t: t_.reset(); break;
        case Field::x: x_.reset(); break;
        case Field::y: y_.reset(); break;
        case Field::label: label_.reset(); break;
        case Field::other: break;
        }
    }

    bool scalar(Scalar kind, double number, string_t* text, bool flag)
    {
        const bool finite = kind == Scalar::number && std::isfinite(number);
        if (depth_ == 0)
            return false;
        if (depth_ == 1) {
            if (top_ == Top::created && finite)
                created_ = number;
            else if (top_ == Top::captureOffset && finite)
                captureOffset_ = number;
            else if (top_ == Top::cursorHidden && kind == Scalar::boolean)
                cursorHidden_ = flag;
        } else if (depth_ == 2 && inList_) {
            if (top_ == Top::typing && finite)
                typingTmp_.push_back(number);
            else
                listOk_ = false;
        } else if (depth_ == 3 && inList_) {
            switch (field_) {
            case Field::t: if (finite) t_ = number; break;
            case Field::x: if (finite) x_ = number; break;
            case Field::y: if (finite) y_ = number; break;
            case Field::label: if (text) label_ = std::move(*text); break;
            case Field::other: break;
            }
        }
        return true;
    }

    // An object or array where a field or top-level scalar belongs leaves that
    // key cleared (it was cleared at its key); inside lists it fails the list.
    void structuredValue()
    {
        if (depth_ == 2 && inList_)
            listOk_ = false;
    }

    void startElement()
    {
        t_.reset();
        x_.reset();
        y_.reset();
        label_.reset();
        field_ = Field::other;
    }
    void endElement()
    {
        if (!listOk_)
            return;
        if (top_ == Top::keys) {
            if (t_ && label_)
                keysTmp_.push_back({*t_, std::move(*label_)});
            else
                listOk_ = false;
        } else if (t_ && x_ && y_) {
            if (top_ == Top::clicks)
                clicksTmp_.push_back({*t_, *x_, *y_});
            else
                cursorTmp_.push_back({*t_, *x_, *y_});
        } else
            listOk_ = false;
    }
    void storeList()
    {
        switch (top_) {
        case Top::clicks: clicks_ = std::move(clicksTmp_); break;
        case Top::cursor: cursor_ = std::move(cursorTmp_); break;
        case Top::keys: keys_ = std::move(keysTmp_); break;
        case Top::typing: typing_ = std::move(typingTmp_); break;
        default: break;
        }
    }

    int depth_ = 0;
    bool isObject_ = false;
    Top top_ = Top::other;
    bool inList_ = false; // inside the array value of a list key
    bool listOk_ = true;
    Field field_ = Field::other;

    std::optional<double> created_, captureOffset_;
    std::optional<bool> cursorHidden_;
    std::optional<std::vector<ClickEvent>> clicks_;
    std::optional<std::vector<CursorSample>> cursor_;
    std::optional<std::vector<KeyPress>> keys_;
    std::optional<std::vector<double>> typing_;

    std::vector<ClickEvent> clicksTmp_;
    std::vector<CursorSample> cursorTmp_;
    std::vector<KeyPress> keysTmp_;
    std::vector<double> typingTmp_;
    std::optional<double> t_, x_, y_;
    std::optional<std::string> label_;
};

} // namespace

std::optional<RecordingMeta> decodeRecordingMeta(std::string_view bytes)
{
    MetaReader reader;
    if (!Json::sax_parse(bytes, &reader))
        return std::nullopt;
    return std::move(reader).result();
}

std::optional<RecordingMeta> RecordingMeta::read(const std::filesystem::path& folder)
{
    const auto bytes = readFile(folder / fileName);
    if (!bytes)
        return std::nullopt;
    return decodeRecordingMeta(*bytes);
}

namespace {

// Follows the parser only as far as the value of the first key, then stops it.
class FirstCreatedReader final : public nlohmann::json_sax<Json> {
public:
    std::optional<double> created;

    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t v) override { return number(double(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(double(v)); }
    bool number_float(number_float_t v, const string_t&) override { return number(v); }
    bool string(string_t&) override { return false; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override
    {
        if (started_)
            return false; // an object as the first key's value
        started_ = true;
        return true;
    }
    bool end_object() override { return false; }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }
    bool key(string_t& k) override { return k == "created"; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool number(double v)
    {
        if (std::isfinite(v))
            created = v;
        return false;
    }
    bool started_ = false;
};

} // namespace

std::optional<Date> RecordingMeta::readCreated(const std::filesystem::path& folder)
{
    {
        // Listing takes reads this for every take: the start of the file
        // holds the first key, so a long pointer record is not read at all.
        const auto start = readFileStart(folder / fileName, 64 * 1024);
        if (!start)
            return std::nullopt;
        FirstCreatedReader first;
        Json::sax_parse(*start, &first);
        if (first.created)
            return first.created;
    }
    // Another first key, or a first "created" that is not a number (a later
    // duplicate may still hold one): the whole lenient read decides.
    if (const auto meta = read(folder))
        return meta->created;
    return std::nullopt;
}

void RecordingMeta::write(const std::filesystem::path& folder) const
{
    writeFileAtomically(folder / fileName, encode(*this));
}

} // namespace quorbel
