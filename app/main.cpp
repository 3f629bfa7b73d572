// Entry point of the client. The application object takes over here once the window layer exists;
// until then the program only checks that its libraries load.
#include <cstdio>

int main() {
  std::puts("Plinovo: the window layer is not built yet; run scripts/test for what exists.");
  return 0;
}
