// Short test recordings: a 440 Hz tone in a 48 kHz mono WAV.
#pragma once

#include <QString>

// Writes the tone at path, making its folder; the file appears whole or not at all.
void writeTone(const QString& path, double seconds);
