/* block /* nested */ still */ a // line
/// outer doc
//! inner doc
/** block doc */ /*! inner block doc */ /***/ /**/ //// not doc
b
