// Compiled with one layer's include folders only: its own header must be found, the higher layer's must not.
#include PROBE_OWN_HEADER
#include PROBE_HIGHER_HEADER
