#pragma once
// Qt's own texts (file dialogs, the Yes/No/Save buttons, context menus) in the language of the
// language file, from Qt's translation catalogues.

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QTranslator;

namespace yavlo::config {
struct Texts;
} // namespace yavlo::config

namespace yavlo::app {

// The locale of the language file ("de", "zh_TW"): its MainWindow key "Locale"; else what its
// encoding implies (Big5 Traditional, GB2312/GBK/GB18030 Simplified Chinese); else what its file
// name says ("Deutsch.lng"). Empty when none of them tells.
QString qtLocaleOf(const config::Texts& texts, const std::string& languageFileName);

// Installs Qt's catalogues for `locale`; they stay installed while the returned translators
// live. Nothing for English, an empty locale or a language Qt has no catalogue for.
std::vector<std::unique_ptr<QTranslator>> installQtTranslations(const QString& locale);

} // namespace yavlo::app
