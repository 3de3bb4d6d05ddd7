namespace ZnAbcTest { void placeholder() {} }
