# Native tests of the hashtable module.
