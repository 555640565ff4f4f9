#pragma once

#include "common/language.h"

namespace fenrik {

// Puts the window's texts and the core's catalogue into that language: Japanese as the code
// holds them, English from the translation built into the program. Needs the application object;
// widgets take their texts when they are made, so this comes before the first window.
void UseInterfaceLanguage(Language language);

}  // namespace fenrik
