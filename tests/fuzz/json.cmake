# Fuzz targets of the json module.
