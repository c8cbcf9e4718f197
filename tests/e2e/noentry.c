/* A module without the plug-in's entry: qern-host must refuse it cleanly. */
int qern_noentry_marker(void) { return 0; }
