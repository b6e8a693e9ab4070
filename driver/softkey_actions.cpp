#include "softkey_actions.h"

// Placeholder bodies: the soft-key room replaces them.
SoftKeyAction g_softKeyActions[kSoftKeyActionCount];

CSoftKeyActions::CSoftKeyActions() {}
void CSoftKeyActions::BuildActionTable() {}
void CSoftKeyActions::PlayAction(int) {}
int CSoftKeyActions::MapLongPress(int index) { return index; }
