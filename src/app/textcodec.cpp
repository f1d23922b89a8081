/*
 * Converts between the language file's bytes and QString. A UTF-8 name uses Qt's UTF-8 conversion
 * directly. Any other name gets a stateless decoder and encoder pair, and a name Qt cannot handle
 * falls back to UTF-8.
 */
#include "app/textcodec.h"

#include <QByteArray>

namespace yavlo::app {

namespace {

// Lowercases ASCII letters only. An empty name counts as UTF-8, so a file that declares no
// encoding decodes as UTF-8.
bool isUtf8Name(const std::string& n) {
    std::string lower;
    for (char c : n) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.empty() || lower == "utf-8" || lower == "utf8";
}

} // namespace

void TextCodec::setEncoding(const std::string& encoding) {
    name_ = encoding;
    utf8_ = isUtf8Name(encoding);
    if (utf8_) return;
    decoder_ = QStringDecoder(encoding.c_str(), QStringDecoder::Flag::Stateless);
    encoder_ = QStringEncoder(encoding.c_str(), QStringEncoder::Flag::Stateless);
    // Both directions must work. A name Qt can decode but not encode still resets to UTF-8.
    if (!decoder_.isValid() || !encoder_.isValid()) {
        name_ = "UTF-8";
        utf8_ = true;
    }
}

QString TextCodec::decode(const std::string& bytes) const {
    if (utf8_) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Resetting first keeps leftovers of an earlier text out of this one.
    decoder_.resetState();
    return decoder_.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string TextCodec::encode(const QString& text) const {
    if (utf8_) return text.toStdString();
    encoder_.resetState();
    const QByteArray b = encoder_.encode(text);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace yavlo::app
