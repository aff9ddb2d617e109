// Declares one method taking a non-const int reference, so callers must pass a variable, not a
// literal.
class TApplication {
public:
    void CreateForm(int& Form1);
};
