# Native tests of the hostapi module.
