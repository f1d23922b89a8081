#pragma once
// The texts of the archive, audit trail, signing and sync windows and of their menu entries:
// section [Archive] of the language file, looked up by key, each with its English text when the
// file lacks it.

#include <QString>

#include "core/config/localisation.h"

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;

class ArchiveTexts {
public:
    // Reads the section anew (problems reading the file are shown).
    void load(Session& s, QtUi& ui);
    // The text of `key`; its English text when the file lacks it.
    QString operator()(const char* key) const;

private:
    config::Captions captions_;
    const QtUi* ui_ = nullptr;
};

// The English text of a key of [Archive]; empty for a key that is none.
const char* archiveFallbackText(const char* key);

} // namespace yavlo::app
