// Replaced as the library lands.
