/*
 * Picks a Qt locale for the loaded language file and installs Qt's qtbase catalogue for it.
 * qtLocaleOf tries an explicit Locale caption first, then the Chinese encodings, then a prefix
 * match of the file's base name against a fixed table. installQtTranslations turns that locale
 * into installed QTranslator objects, whose lifetime the caller holds.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <array>

#include "core/config/localisation.h"

namespace yavlo::app {

namespace {

struct NamedLanguage {
    const char* name; // the start of a language file's name, any case
    const char* locale;
};

// Language files named after their language, in English or in the language itself.
constexpr std::array<NamedLanguage, 20> kNamedLanguages = {{
    {"ChineseTrad", "zh_TW"}, {"ChineseSimp", "zh_CN"}, {"English", "en"},  {"Deutsch", "de"},
    {"German", "de"},         {"Francais", "fr"},       {"French", "fr"},   {"Espanol", "es"},
    {"Spanish", "es"},        {"Italiano", "it"},       {"Italian", "it"},  {"Nederlands", "nl"},
    {"Dutch", "nl"},          {"Polski", "pl"},         {"Polish", "pl"},   {"Portugues", "pt"},
    {"Portuguese", "pt"},     {"Russian", "ru"},        {"Japanese", "ja"}, {"Korean", "ko"},
}};

} // namespace

QString qtLocaleOf(const config::Texts& texts, const std::string& languageFileName) {
    if (const std::string* v = config::findCaption(texts.mainWindow, "Locale"); v && !v->empty())
        return QString::fromStdString(*v).trimmed();
    if (texts.encoding == "Big5") return "zh_TW";
    if (texts.encoding == "GB2312" || texts.encoding == "GBK" || texts.encoding == "GB18030")
        return "zh_CN";
    // completeBaseName drops only the last suffix, so "Deutsch.lng" gives "Deutsch". That matches
    // the "Deutsch" entry and yields "de".
    const QString name = QFileInfo(QString::fromStdString(languageFileName)).completeBaseName();
    // The first entry whose name starts the base name wins, in table order.
    for (const NamedLanguage& l : kNamedLanguages) {
        if (name.startsWith(QLatin1String(l.name), Qt::CaseInsensitive)) return l.locale;
    }
    return {};
}

std::vector<std::unique_ptr<QTranslator>> installQtTranslations(const QString& locale) {
    std::vector<std::unique_ptr<QTranslator>> installed;
    const QLocale language(locale);
    // An empty locale, English or the C locale returns an empty list, and Qt's built-in texts
    // stay.
    if (locale.isEmpty() || language.language() == QLocale::English ||
        language.language() == QLocale::C)
        return installed;
    // qtbase holds every text of the widgets and dialogs the program uses.
    auto translator = std::make_unique<QTranslator>();
    // The translator is kept only when both loading and installing succeed. Otherwise it is
    // destroyed on return and the list stays empty.
    if (translator->load(language, "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        installed.push_back(std::move(translator));
    return installed;
}

} // namespace yavlo::app
