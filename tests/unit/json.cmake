# Native tests of the json module.
