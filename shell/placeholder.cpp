// Replaced as the shell services land.
