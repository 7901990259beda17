"""The syntax-tree schema of nuv_ast and the emitters that turn it into C++."""
