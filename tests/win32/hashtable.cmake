# Windows tests of the hashtable module, run under Wine.
