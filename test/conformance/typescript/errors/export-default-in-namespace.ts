// @fail a namespace body cannot hold a default export
namespace N {
  export default 1;
}
