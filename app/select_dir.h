// Stands in for the folder dialog until it is built: a hidden window that
// Browse shows.
#pragma once

#include "toolkit/forms.h"

class TSelectDir : public tk::TForm {
 public:
  TSelectDir();
};

extern TSelectDir* SelectDir;
