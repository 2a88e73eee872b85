# Fuzz targets of the hashtable module.
