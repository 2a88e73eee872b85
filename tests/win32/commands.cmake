# Windows tests of the commands module, run under Wine.
