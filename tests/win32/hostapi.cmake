# Windows tests of the hostapi module, run under Wine.
