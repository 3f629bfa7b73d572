// Entry point of the client. The application object (start-up order, main window, lobby) takes
// over here once it exists; until then the program only shows that it and its libraries load.
#include <cstdio>

int main() {
  std::puts("Plinovo: the application window is not built yet; scripts/test runs what exists.");
  return 0;
}
