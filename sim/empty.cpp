// Keeps the virtual board library non-empty before its sources exist.
