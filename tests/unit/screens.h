// The version and usage screens exactly as the program prints them.
#pragma once

// One space stands before the date here but two in USAGE_SCREEN, so neither banner can be built
// from the other.
inline constexpr const char* VERSION_SCREEN = "\nTrelliq Loader Utility V1.3 Jan 19 2007\n\n";

// The text ends in three newlines after its last sentence; they belong to the exact output.
inline constexpr const char* USAGE_SCREEN =
    "\nTrelliq Loader Utility V1.3  Jan 19 2007\n\n"
    "Usage:  trelliq_load [options]\n"
    "   [-d|--debug] .............. print debug information\n"
    "   [-o|--offline] ............ offline mode (no Trelliq connected)\n"
    "   [-p|--port=portname] ...... communications port name, default is /dev/ttyUSB0\n"
    "   [-t|--terminal] ........... terminal mode\n"
    "   [-v|--version] ............ print version information and exit\n"
    "\n   any other option brings this screen\n\n"
    "\n";
