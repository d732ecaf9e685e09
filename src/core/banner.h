// The texts that carry the program banner.
//   version_screen_text()       the version screen (-v)
//   usage_screen_text()         the usage screen (-h, and a bad option)
//   window_title_text(offline)  the main window's title prefix
//   app_title_text()            that prefix for app().offline, built once into app().title_text
#pragma once

#include <string>

std::string version_screen_text();
std::string usage_screen_text();
std::string window_title_text(bool offline);
const std::string& app_title_text();
