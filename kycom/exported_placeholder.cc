// Replaced as the exported classes land.
