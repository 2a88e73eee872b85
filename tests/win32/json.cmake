# Windows tests of the json module, run under Wine.
