// The start-up check of the interfaces between screens: every record of
// functions defined with SCREEN_INTERFACE_INSTANCE, with every entry of its
// list (Duskmarch_ScreenInterfaces.h).
#pragma once

#include <string>
#include <vector>

// "Record.Entry" for every entry of the program's screen interfaces that
// nothing installed.
std::vector<std::string> MissingScreenInterfaces();

// Run by the start-up loader once every screen is built: in test mode an
// entry left empty stops the program with the entries' names; otherwise they
// are logged and the calls keep their least behaviour.
void CheckScreenInterfaces();
