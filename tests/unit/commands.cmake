# Native tests of the commands module.
