// @fail enum members are separated by commas
enum E { A B }
