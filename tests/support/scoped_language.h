#pragma once

#include "common/language.h"

namespace fenrik::testing {

// Speaks `language` for the scope, then the language before it again. Tests that pin a reader's
// English words say so with it; the rest run in the source language.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(Language language) : old_(InterfaceLanguage()) {
    SetInterfaceLanguage(language);
  }
  ~ScopedLanguage() { SetInterfaceLanguage(old_); }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  Language old_;
};

}  // namespace fenrik::testing
