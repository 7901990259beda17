// @fail a fragment must be closed by </>
<><div /></div>;
