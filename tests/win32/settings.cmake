# Windows tests of the settings module, run under Wine.
