# Windows tests of the load module, run under Wine.
