// Placeholder unit until the layer lands; keeps the library buildable.
