# Windows tests of the scriptjson module, run under Wine.
