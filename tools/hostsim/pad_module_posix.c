/* An empty module, loaded many times under different names to fill the
   process's module list. */
int hostsim_pad_module(void) { return 0; }
