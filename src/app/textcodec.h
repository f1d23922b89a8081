#pragma once
// The language file's texts stay the file's bytes in the core; the windows decode them here with
// the encoding the file declares (UTF-8, Big5, GB2312, Latin-1, ...).

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <string>

namespace yavlo::app {

class TextCodec {
public:
    TextCodec() = default;
    explicit TextCodec(const std::string& encoding) { setEncoding(encoding); }

    // An unknown encoding name falls back to UTF-8 rather than showing nothing.
    void setEncoding(const std::string& encoding);
    const std::string& encoding() const { return name_; }

    QString decode(const std::string& bytes) const;
    QString decode(const char* bytes) const { return decode(std::string(bytes)); }
    // Back into the file's encoding (for texts the core composes with language words).
    std::string encode(const QString& text) const;

private:
    std::string name_ = "UTF-8";
    bool utf8_ = true;
    mutable QStringDecoder decoder_;
    mutable QStringEncoder encoder_;
};

} // namespace yavlo::app
