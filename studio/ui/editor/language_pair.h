// Texts the inspector holds in English and Burmese itself, chosen by the interface language: Burmese exactly for
// "my", English for every other language.
#pragma once

#include <QString>

class StudioStore;

struct LanguagePair {
    const char* english;
    const char* burmese;

    QString in(const StudioStore& store) const;
};
