#include "classes/self_installer.h"

void InstallSelf() {}
