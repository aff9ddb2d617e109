// A window module that cannot be loaded: its entry calls a function that
// nothing defines, as a module built without one of its sources would.
void UlkNobodyDefinesThis();

extern "C" void ulk_create_window_system() { UlkNobodyDefinesThis(); }
