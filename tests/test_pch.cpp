// The precompiled test framework headers that every test program reuses are built with this
// file.
