/* Preloaded into a copy of the program: a stop signal sent from the first initialiser of a
 * library, after the loader and before the program's own initialisers and its entry. */
#include <signal.h>

__attribute__((constructor)) static void StopAtTheFirstInitialiser(void) { raise(SIGTERM); }
