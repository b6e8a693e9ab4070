#include "seams.h"

// Placeholder: the soft-key room fills this in.
