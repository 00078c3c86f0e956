#pragma once

// The self-installer's step at start-up: the installer issue fills it in;
// until then a started copy runs where it is.
void InstallSelf();
